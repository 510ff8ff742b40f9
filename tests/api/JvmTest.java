import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.List;
import java.util.concurrent.TimeUnit;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.Timeout;
import org.opentest4j.AssertionFailedError;

/** The child processes of these tests: a hung one ends the test at its limit. */
class JvmTest {
    /** The child keeps its output open far longer than its limit and the test's own timeout. */
    @Test
    @Timeout(value = 30, unit = TimeUnit.SECONDS)
    void aChildThatHangsIsKilledAtItsLimit() {
        AssertionFailedError error = assertThrows(AssertionFailedError.class,
                () -> Jvm.run(List.of("sh", "-c", "echo started; exec sleep 120"), 2));
        assertTrue(error.getMessage().startsWith("child still running after 2 s, killed"),
                error.getMessage());
    }

    @Test
    void theOutputAndStatusOfAChildArriveWhole() throws Exception {
        Jvm.Result result = Jvm.run(List.of("sh", "-c", "echo out; echo err >&2; exit 3"));
        assertEquals(3, result.status());
        assertEquals(List.of("out", "err"), result.lines());
    }
}
