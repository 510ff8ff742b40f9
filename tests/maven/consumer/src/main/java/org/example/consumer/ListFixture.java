package org.example.consumer;

import io.velmora.DirectoryEntry;
import io.velmora.VelmoraFiles;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Collections;
import java.util.List;

/**
 * Lists the directory named on the command line through Velmora, one "name kind size" line per
 * entry in name order, then where the library was loaded from.
 */
public final class ListFixture {
    private ListFixture() {}

    public static void main(String[] args) throws Exception {
        List<String> lines = new ArrayList<>();
        for (DirectoryEntry entry : VelmoraFiles.list(Paths.get(args[0]))) {
            lines.add(entry.path().getFileName() + " " + (entry.isDirectory() ? "dir" : "file")
                    + " " + entry.size());
        }
        Collections.sort(lines);
        for (String line : lines) {
            System.out.println(line);
        }
        // Where the library was loaded from: the file of that name the process has mapped.
        for (String line : Files.readAllLines(Paths.get("/proc/self/maps"),
                StandardCharsets.ISO_8859_1)) {
            if (line.contains("/libVelmora.so")) {
                System.out.println("loaded-from " + line.substring(line.indexOf('/'))
                        .replace(" (deleted)", ""));
                break;
            }
        }
    }
}
