package org.velmora.game;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;

/**
 * Where the desktop Java side writes its files. The host sets the system property
 * {@code velmora.outputDir}; without it the files go to {@code velmora-desktop} in the temporary
 * folder. The property is read on every call, so a changed value applies at once.
 */
final class DesktopFolders {
    static final String OUTPUT_DIR_PROPERTY = "velmora.outputDir";
    static final String WRITABLE_DIR_PROPERTY = "velmora.writableDir";

    private DesktopFolders() {}

    static Path output() {
        String dir = System.getProperty(OUTPUT_DIR_PROPERTY);
        if (dir == null || dir.isEmpty()) {
            return Paths.get(System.getProperty("java.io.tmpdir"), "velmora-desktop");
        }
        return Paths.get(dir);
    }

    /** The sub-folder {@code name} of the output folder, created when missing. */
    static Path sub(String name) throws IOException {
        Path dir = output().resolve(name);
        Files.createDirectories(dir);
        return dir;
    }

    /** The engine's writable folder, where the game's own screenshot file lives. */
    static Path writable() {
        String dir = System.getProperty(WRITABLE_DIR_PROPERTY);
        return dir == null || dir.isEmpty() ? null : Paths.get(dir);
    }

    /** A file name unique within this process: prefix, time in milliseconds, sequence number. */
    static synchronized String uniqueName(String prefix, String suffix) {
        sequence++;
        return prefix + "-" + System.currentTimeMillis() + "-" + sequence + suffix;
    }

    private static long sequence;
}
