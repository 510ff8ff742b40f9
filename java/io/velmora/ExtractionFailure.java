package io.velmora;

/** Why the jar's library could not be put to use here; another way may still work. */
final class ExtractionFailure extends Exception {
    private static final long serialVersionUID = 1L;

    ExtractionFailure(String message) {
        super(message);
    }
}
