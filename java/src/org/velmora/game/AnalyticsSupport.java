package org.velmora.game;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardOpenOption;
import java.time.Instant;

/**
 * The analytics service on the desktop: every call appends one JSON object per line to
 * {@code analytics.jsonl} in the output folder. The native bridge makes a new object for each
 * call, so whether the service has started is kept per process. The app key is not written out:
 * the log shows only whether it has the expected form (32 lower-case hexadecimal characters).
 */
public final class AnalyticsSupport {
    static final String LOG_FILE = "analytics.jsonl";

    private static int appId;
    private static boolean started;

    public AnalyticsSupport() {}

    public void start(int id, String appKey) {
        boolean keyWellFormed = appKey != null && appKey.matches("[0-9a-f]{32}");
        synchronized (AnalyticsSupport.class) {
            appId = id;
            started = true;
        }
        append("{\"time\":\"" + Instant.now() + "\",\"event\":\"start\",\"appId\":" + id
                + ",\"keyWellFormed\":" + keyWellFormed + "}");
    }

    public void sendEventWithID(int id) {
        int app;
        boolean running;
        synchronized (AnalyticsSupport.class) {
            app = appId;
            running = started;
        }
        append("{\"time\":\"" + Instant.now() + "\",\"event\":\"custom\",\"eventId\":" + id
                + ",\"appId\":" + app + ",\"started\":" + running + "}");
    }

    private static synchronized void append(String line) {
        try {
            Path file = DesktopFolders.output().resolve(LOG_FILE);
            Files.createDirectories(file.getParent());
            Files.writeString(file, line + "\n", StandardCharsets.UTF_8, StandardOpenOption.CREATE,
                    StandardOpenOption.APPEND);
            System.out.println("[analytics] " + line);
        } catch (IOException e) {
            System.out.println("[analytics] could not write the log: " + e.getMessage());
        }
    }
}
