package org.velmora.game;

import java.io.IOException;
import java.net.URLEncoder;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;

/** Device services on the desktop: the version, the mail composer and saving the screenshot. */
public final class PlatformSupport {
    /** The game's own capture in the writable folder. */
    static final String SCREENSHOT_FILE = "screenshot.png";

    private PlatformSupport() {}

    public static String getAppVer() {
        return BuildInfo.VERSION;
    }

    /**
     * Composes a support mail: a draft (.eml, UTF-8) in the {@code mail} folder, and, in a desktop
     * session, the same mail opened in the user's mail program through a mailto: link.
     */
    public static void openMailer(String to, int count, String userId, String version, String extra) {
        String subject = "Velmora support #" + count;
        String body = "User ID: " + nonNull(userId) + "\n"
                + "Version: " + nonNull(version) + "\n"
                + "Inquiry: " + count + "\n"
                + "\n" + nonNull(extra) + "\n";
        try {
            Path file = DesktopFolders.sub("mail").resolve(DesktopFolders.uniqueName("draft", ".eml"));
            Files.writeString(file, draft(nonNull(to), subject, body), StandardCharsets.UTF_8);
            System.out.println("[mail] draft written to " + file);
        } catch (IOException e) {
            System.out.println("[mail] draft failed: " + e.getMessage());
        }
        DesktopSession.launch("xdg-open", "mailto:" + encode(nonNull(to)) + "?subject=" + encode(subject)
                + "&body=" + encode(body));
    }

    static final String SAVED_TOAST = "画像を保存しました";
    static final String NOT_SAVED_TOAST = "画像を保存できませんでした";

    /**
     * Saves the game's latest capture into the {@code screenshots} folder and says so in a short
     * message, as a phone's gallery save does.
     */
    public static void screenShot() {
        Path writable = DesktopFolders.writable();
        Path capture = writable == null ? null : writable.resolve(SCREENSHOT_FILE);
        if (capture == null || !Files.isRegularFile(capture)) {
            System.out.println("[screenshot] nothing to save: no " + SCREENSHOT_FILE + " in the writable folder");
            VelmoraActivity.showToast(NOT_SAVED_TOAST);
            return;
        }
        try {
            Path file = DesktopFolders.sub("screenshots").resolve(DesktopFolders.uniqueName("screenshot", ".png"));
            Files.copy(capture, file, StandardCopyOption.REPLACE_EXISTING);
            System.out.println("[screenshot] saved to " + file);
            VelmoraActivity.showToast(SAVED_TOAST);
        } catch (IOException e) {
            System.out.println("[screenshot] failed: " + e.getMessage());
            VelmoraActivity.showToast(NOT_SAVED_TOAST);
        }
    }

    static String draft(String to, String subject, String body) {
        return "To: " + headerValue(to) + "\r\n"
                + "Subject: " + headerValue(subject) + "\r\n"
                + "X-Unsent: 1\r\n"
                + "MIME-Version: 1.0\r\n"
                + "Content-Type: text/plain; charset=UTF-8\r\n"
                + "Content-Transfer-Encoding: 8bit\r\n"
                + "\r\n"
                + body.replace("\r\n", "\n").replace("\n", "\r\n");
    }

    // A header value stays on its line.
    private static String headerValue(String value) {
        return value.replace('\r', ' ').replace('\n', ' ');
    }

    private static String encode(String s) {
        return URLEncoder.encode(s, StandardCharsets.UTF_8).replace("+", "%20");
    }

    private static String nonNull(String s) {
        return s == null ? "" : s;
    }
}
