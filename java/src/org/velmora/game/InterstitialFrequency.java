package org.velmora.game;

import java.io.IOException;
import java.io.InputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import javax.xml.XMLConstants;
import javax.xml.parsers.DocumentBuilder;
import javax.xml.parsers.DocumentBuilderFactory;
import javax.xml.parsers.ParserConfigurationException;
import org.w3c.dom.Element;
import org.w3c.dom.Node;
import org.xml.sax.SAXException;

/**
 * Decides, as an ad network does, which interstitial requests really show an ad: one in N, N being
 * the ad setting {@code default_frequency} that the game keeps in its preferences (the key
 * {@code defaultFrequency} of {@code preferences.xml} in the writable folder, the file a phone's
 * Java side reads as its shared preferences). The first request shows, then every N-th after it.
 *
 * <p>The requests are counted in {@code ads/interstitial-requests.txt} of the output folder, so the
 * rhythm goes on across launches instead of starting with an ad every time the game starts.
 * Without a stored setting every request shows; a setting of 0 or less shows none.
 */
final class InterstitialFrequency {
    static final String PREFERENCES_FILE = "preferences.xml";
    static final String FREQUENCY_KEY = "defaultFrequency";
    static final String COUNT_FILE = "interstitial-requests.txt";

    private InterstitialFrequency() {}

    /** Counts one request and answers whether it shows an ad. */
    static synchronized boolean nextRequestShows() {
        int frequency = storedFrequency();
        long count = readCount();
        writeCount(count + 1);
        return frequency > 0 && count % frequency == 0;
    }

    /** The stored frequency, or 1 (every request) when the game has stored none or it is unreadable. */
    static int storedFrequency() {
        Path writable = DesktopFolders.writable();
        if (writable == null) {
            return 1;
        }
        Path file = writable.resolve(PREFERENCES_FILE);
        if (!Files.isRegularFile(file)) {
            return 1;
        }
        try (InputStream in = Files.newInputStream(file)) {
            String value = dictValue(parser().parse(in).getDocumentElement(), FREQUENCY_KEY);
            return value == null ? 1 : Integer.parseInt(value.trim());
        } catch (IOException | SAXException | ParserConfigurationException | NumberFormatException e) {
            System.out.println("[ads] the stored ad frequency is unreadable: " + e.getMessage());
            return 1;
        }
    }

    // The text of the value that follows <key>name</key> in the property list's top dictionary.
    private static String dictValue(Element plist, String name) {
        Element dict = firstElement(plist.getFirstChild());
        if (dict == null || !"dict".equals(dict.getTagName())) {
            return null;
        }
        for (Element e = firstElement(dict.getFirstChild()); e != null; e = firstElement(e.getNextSibling())) {
            if ("key".equals(e.getTagName()) && name.equals(e.getTextContent())) {
                Element value = firstElement(e.getNextSibling());
                return value == null ? null : value.getTextContent();
            }
        }
        return null;
    }

    private static Element firstElement(Node from) {
        for (Node n = from; n != null; n = n.getNextSibling()) {
            if (n instanceof Element) {
                return (Element) n;
            }
        }
        return null;
    }

    // The file is the game's own, but a parser that fetches nothing is the one to use anyway.
    private static DocumentBuilder parser() throws ParserConfigurationException {
        DocumentBuilderFactory factory = DocumentBuilderFactory.newInstance();
        factory.setFeature(XMLConstants.FEATURE_SECURE_PROCESSING, true);
        factory.setAttribute(XMLConstants.ACCESS_EXTERNAL_DTD, "");
        factory.setAttribute(XMLConstants.ACCESS_EXTERNAL_SCHEMA, "");
        factory.setFeature("http://apache.org/xml/features/nonvalidating/load-external-dtd", false);
        factory.setExpandEntityReferences(false);
        return factory.newDocumentBuilder();
    }

    private static long readCount() {
        try {
            Path file = DesktopFolders.sub("ads").resolve(COUNT_FILE);
            if (!Files.isRegularFile(file)) {
                return 0;
            }
            return Math.max(0, Long.parseLong(Files.readString(file, StandardCharsets.UTF_8).trim()));
        } catch (IOException | NumberFormatException e) {
            return 0;
        }
    }

    private static void writeCount(long count) {
        try {
            Path file = DesktopFolders.sub("ads").resolve(COUNT_FILE);
            Files.writeString(file, count + "\n", StandardCharsets.UTF_8);
        } catch (IOException e) {
            System.out.println("[ads] the request count is not kept: " + e.getMessage());
        }
    }
}
