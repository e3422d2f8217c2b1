package org.velmora.game;

/**
 * Calls the main activity's keyboard natives as a phone's soft keyboard would, either on the
 * calling thread or on a Java thread of its own (started and joined here).
 */
public final class SoftKeyboard {
    private SoftKeyboard() {}

    /** One report: "insert", "compose", "delete", "submit" or "closed". */
    public static void report(String what, String text, int cursor) {
        switch (what) {
            case "insert" -> VelmoraActivity.nativeTextInsert(text);
            case "compose" -> VelmoraActivity.nativeTextComposing(text, cursor);
            case "delete" -> VelmoraActivity.nativeTextDeleteBackward();
            case "submit" -> VelmoraActivity.nativeTextSubmit();
            case "closed" -> VelmoraActivity.nativeKeyboardClosed();
            default -> throw new IllegalArgumentException("no keyboard report " + what);
        }
    }

    /** The same report made on a new Java thread; returns once that thread has ended. */
    public static void reportOnOwnThread(String what, String text, int cursor) throws InterruptedException {
        Thread thread = new Thread(() -> report(what, text, cursor), "soft-keyboard");
        thread.start();
        thread.join();
    }

    /** Text with lone surrogates, as a broken input method might commit it: a, D800, b, DC00. */
    public static void insertLoneSurrogates() {
        VelmoraActivity.nativeTextInsert(new String(new char[] {'a', (char) 0xD800, 'b', (char) 0xDC00}));
    }
}
