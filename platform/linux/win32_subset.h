// Linux stand-in for the Win32 kernel subset used by the listing: the find functions, the
// per-thread last error, the process heap and code-page conversion. Names, types, constants and
// behaviour follow Win32 so that the listing compiles unchanged against either side.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>

#define WINAPI

typedef uint32_t DWORD;
typedef unsigned char BYTE;
typedef int BOOL;
typedef unsigned int UINT;
typedef char CHAR;
typedef char16_t WCHAR;
typedef void* HANDLE;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
typedef BOOL* LPBOOL;
typedef size_t SIZE_T;
typedef void* LPVOID;

#define TRUE 1
#define FALSE 0
#define MAX_PATH 260
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)))

#define ERROR_SUCCESS 0u
#define ERROR_FILE_NOT_FOUND 2u
#define ERROR_PATH_NOT_FOUND 3u
#define ERROR_ACCESS_DENIED 5u
#define ERROR_INVALID_HANDLE 6u
#define ERROR_NOT_ENOUGH_MEMORY 8u
#define ERROR_TOO_MANY_OPEN_FILES 4u
#define ERROR_NO_MORE_FILES 18u
#define ERROR_READ_FAULT 30u
#define ERROR_GEN_FAILURE 31u
#define ERROR_UNEXP_NET_ERR 59u
#define ERROR_INVALID_PARAMETER 87u
#define ERROR_INSUFFICIENT_BUFFER 122u
#define ERROR_INVALID_NAME 123u
#define ERROR_FILENAME_EXCED_RANGE 206u
#define ERROR_DIRECTORY 267u
#define ERROR_INVALID_FLAGS 1004u
#define ERROR_NO_UNICODE_TRANSLATION 1113u
#define ERROR_FILE_CORRUPT 1392u
#define ERROR_CANT_RESOLVE_FILENAME 1921u

#define FILE_ATTRIBUTE_READONLY 0x1u
#define FILE_ATTRIBUTE_HIDDEN 0x2u
#define FILE_ATTRIBUTE_DIRECTORY 0x10u
#define FILE_ATTRIBUTE_DEVICE 0x40u
#define FILE_ATTRIBUTE_NORMAL 0x80u
#define FILE_ATTRIBUTE_REPARSE_POINT 0x400u

// dwReserved0 of a find record with FILE_ATTRIBUTE_REPARSE_POINT: the kind of reparse point.
#define IO_REPARSE_TAG_SYMLINK 0xA000000Cu

#define CP_ACP 0u
#define CP_OEMCP 1u
#define CP_UTF8 65001u
#define MB_PRECOMPOSED 0x1u
#define MB_ERR_INVALID_CHARS 0x8u
#define WC_ERR_INVALID_CHARS 0x80u
#define WC_NO_BEST_FIT_CHARS 0x400u

struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

struct WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    CHAR cFileName[MAX_PATH];
    CHAR cAlternateFileName[14];
};
static_assert(sizeof(WIN32_FIND_DATAA) == 320, "the ANSI find record is 320 bytes on Win32");

struct WIN32_FIND_DATAW {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    WCHAR cFileName[MAX_PATH];
    WCHAR cAlternateFileName[14];
};
static_assert(sizeof(WIN32_FIND_DATAW) == 592, "the wide find record is 592 bytes on Win32");

// The separator the listing puts between a directory and a name.
constexpr char kPathSeparator = '/';
// The most bytes a path may take, its terminator included.
constexpr size_t kPathBufferBytes = PATH_MAX;
// FindNextFileA reports each name's own bytes, and the ANSI code page is UTF-8: a name that is
// valid UTF-8 is exact as it stands, no byte of it best-fit or lost.
constexpr bool kNarrowFindNamesAreExact = true;

DWORD GetLastError();
void SetLastError(DWORD error);

// The pattern's last component must be "*.*", which matches every name, as the listing searches;
// the stand-in matches no wildcards, and any other pattern fails with ERROR_INVALID_PARAMETER.
// "." and ".." come first, as Windows file systems return them. Entries are reported with the
// attributes, last-write time and size of their target when they are symbolic links (of the link
// itself when the target is missing); a link also carries FILE_ATTRIBUTE_REPARSE_POINT with
// IO_REPARSE_TAG_SYMLINK in dwReserved0, as Windows marks its own links. What Windows has no kind
// for, a pipe, a socket or a device (the target's kind for a link), carries FILE_ATTRIBUTE_DEVICE.
HANDLE FindFirstFileA(LPCSTR pattern, WIN32_FIND_DATAA* record);
BOOL FindNextFileA(HANDLE find, WIN32_FIND_DATAA* record);
BOOL FindClose(HANDLE find);
// The same search with UTF-16 names. The pattern is converted to UTF-8 strictly: an unpaired
// surrogate fails with ERROR_INVALID_NAME, a pattern of more than kPathBufferBytes - 1 bytes with
// ERROR_FILENAME_EXCED_RANGE; every other failure is the narrow function's. A name's byte that is
// not part of valid UTF-8 is reported as the unpaired surrogate U+DC00 + byte (U+DC80 to U+DCFF),
// so that no two names meet and none has a form in any code page, as Windows' unpaired surrogates
// have none. The stand-in has no short names: cAlternateFileName is always empty.
HANDLE FindFirstFileW(LPCWSTR pattern, WIN32_FIND_DATAW* record);
BOOL FindNextFileW(HANDLE find, WIN32_FIND_DATAW* record);

HANDLE GetProcessHeap();
LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes);
BOOL HeapFree(HANDLE heap, DWORD flags, LPVOID block);

// The ANSI and OEM code pages of this system are both its charset, UTF-8: GetACP() is CP_UTF8.
// Both conversions take the arguments Win32 takes for a UTF-8 code page and refuse the others as
// Win32 does: a flag other than MB_ERR_INVALID_CHARS / WC_ERR_INVALID_CHARS (MB_PRECOMPOSED and
// WC_NO_BEST_FIT_CHARS included) fails with ERROR_INVALID_FLAGS, a default character or a
// used-default pointer with ERROR_INVALID_PARAMETER. Without the strict flag a malformed byte
// sequence decodes to U+FFFD and an unpaired surrogate encodes as U+FFFD, as on Windows; with it
// both fail with ERROR_NO_UNICODE_TRANSLATION.
UINT GetACP();
// UTF-8 has no lead bytes in Win32's sense: always FALSE.
BOOL IsDBCSLeadByte(BYTE byte);
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR bytes, int byteCount, LPWSTR wide,
                        int wideCount);
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideCount, LPSTR bytes,
                        int byteCount, LPCSTR defaultChar, LPBOOL usedDefaultChar);
