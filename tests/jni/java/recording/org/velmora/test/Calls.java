package org.velmora.test;

import java.util.ArrayList;
import java.util.List;

/** What the recording classes were called with, one line per call: method(arg, arg, ...). */
public final class Calls {
    private static final List<String> lines = new ArrayList<>();
    private static String lastText = "";
    private static String version = "1.2.3";
    private static boolean prepared = true;
    private static int rewardOutcome = 0;
    private static boolean clipboardAccepts = true;

    private Calls() {}

    public static synchronized void record(String method, Object... args) {
        StringBuilder line = new StringBuilder(method).append('(');
        for (int i = 0; i < args.length; i++) {
            if (i > 0) {
                line.append(", ");
            }
            if (args[i] instanceof String) {
                lastText = (String) args[i];
                line.append('"').append(args[i]).append('"');
            } else {
                line.append(args[i]);
            }
        }
        lines.add(line.append(')').toString());
    }

    /** The recorded calls since the last take, one per line, and clears them. */
    public static synchronized String take() {
        String all = String.join("\n", lines);
        lines.clear();
        return all;
    }

    /** The code points of the last string argument, in lower-case hexadecimal, space separated. */
    public static synchronized String lastTextCodePoints() {
        StringBuilder out = new StringBuilder();
        lastText.codePoints().forEach(c -> {
            if (out.length() > 0) {
                out.append(' ');
            }
            out.append(Integer.toHexString(c));
        });
        return out.toString();
    }

    public static synchronized String version() {
        return version;
    }

    /** Sets the version text; "null" stands for a null string. */
    public static synchronized void setVersion(String v) {
        version = "null".equals(v) ? null : v;
    }

    public static synchronized boolean prepared() {
        return prepared;
    }

    public static synchronized void setPrepared(boolean p) {
        prepared = p;
    }

    /** What the next reward video does: 1 watched (feaver), 2 closed (feavercancel), 0 nothing. */
    public static synchronized void setRewardOutcome(int outcome) {
        rewardOutcome = outcome;
    }

    public static synchronized int rewardOutcome() {
        return rewardOutcome;
    }

    /** What setClipboardText answers: true as if the clipboard took the text, false as if it refused. */
    public static synchronized void setClipboardAccepts(boolean accepts) {
        clipboardAccepts = accepts;
    }

    public static synchronized boolean clipboardAccepts() {
        return clipboardAccepts;
    }
}
