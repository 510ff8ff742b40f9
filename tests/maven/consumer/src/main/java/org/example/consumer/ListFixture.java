package org.example.consumer;

import io.velmora.DirectoryEntry;
import io.velmora.NativeLibrary;
import io.velmora.VelmoraFiles;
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
        System.out.println("loaded-from " + NativeLibrary.loadedFrom());
    }
}
