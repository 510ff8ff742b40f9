/**
 * Directory listings through the native library Velmora, for applications in named packages.
 *
 * <p>{@link io.velmora.VelmoraFiles#list(java.nio.file.Path)} reads a whole directory in one native
 * call and returns its entries as {@link io.velmora.DirectoryEntry} values. The library itself
 * travels inside velmora.jar for 32- and 64-bit Windows and for Linux x86-64; {@link
 * io.velmora.NativeLibrary} finds and loads it the first time a listing is made.
 */
package io.velmora;
