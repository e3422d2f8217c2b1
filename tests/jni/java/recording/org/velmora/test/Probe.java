package org.velmora.test;

/** Helpers the tests call to look at the JVM from the Java side. */
public final class Probe {
    private Probe() {}

    public static String currentThreadName() {
        return Thread.currentThread().getName();
    }

    public static boolean threadAlive(String name) {
        for (Thread t : Thread.getAllStackTraces().keySet()) {
            if (t.getName().equals(name)) {
                return true;
            }
        }
        return false;
    }

    public static void fail(String message) {
        throw new IllegalStateException(message);
    }

    public static String failWithText(String message) {
        throw new IllegalStateException(message);
    }

    public static String echo(String text) {
        return text;
    }

    public static String nullText() {
        return null;
    }

    public static int length(String text) {
        return text.length();
    }

    public static boolean negate(boolean value) {
        return !value;
    }

    public static int sum(int a, int b, int c) {
        return a + b + c;
    }
}
