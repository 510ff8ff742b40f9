import java.nio.file.Files;
import java.nio.file.Path;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.io.TempDir;

/**
 * The folders of a test whose child JVMs load the library: tmp, fresh and empty, to be their
 * java.io.tmpdir, so that what the loader leaves there can be seen; listed, holding one file.
 */
abstract class ChildFolders {
    @TempDir
    Path dir;
    Path tmp;
    Path listed;

    @BeforeEach
    void folders() throws Exception {
        tmp = Files.createDirectory(dir.resolve("tmp"));
        listed = Files.createDirectory(dir.resolve("listed"));
        Files.createFile(listed.resolve("one"));
    }
}
