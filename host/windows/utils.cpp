#include "utils.h"

#include "molvaro_engine.h"

#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <io.h>
#include <iostream>

namespace {

// The C++ stream objects follow the reopened C streams again, and so does
// the engine's own output.
void resyncStreams() {
    std::ios::sync_with_stdio();
    MolvaroResyncOutputStreams();
}

// Whether a C stream already leads somewhere (a file, a pipe, a console).
bool leadsSomewhere(FILE *stream) {
    const int descriptor = _fileno(stream);
    return descriptor >= 0 && _get_osfhandle(descriptor) != -1 && _get_osfhandle(descriptor) != -2;
}

}  // namespace

void createAndAttachConsole() {
    if (!::AllocConsole()) return;
    if (!std::freopen("CONOUT$", "w", stdout)) _dup2(_fileno(stdout), 1);
    if (!std::freopen("CONOUT$", "w", stderr)) _dup2(_fileno(stdout), 2);
    resyncStreams();
}

void reopenStandardStreams() {
    // A windowed program starts with its C streams unconnected unless its
    // starter redirected them.
    if (!leadsSomewhere(stdout)) std::freopen("CONOUT$", "w", stdout);
    if (!leadsSomewhere(stderr)) std::freopen("CONOUT$", "w", stderr);
    if (!leadsSomewhere(stdin)) std::freopen("CONIN$", "r", stdin);
    resyncStreams();
}

std::vector<std::string> commandLineArguments() {
    int count = 0;
    wchar_t **arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!arguments) return {};
    std::vector<std::string> texts;
    for (int i = 1; i < count; ++i) texts.push_back(utf8FromUtf16(arguments[i]));
    ::LocalFree(arguments);
    return texts;
}

std::string utf8FromUtf16(const wchar_t *text) {
    if (!text) return {};
    const int length = static_cast<int>(std::wcslen(text) < 32767 ? std::wcslen(text) : 32767);
    // Invalid characters (an unpaired surrogate) are errors, not replaced.
    const int size = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, length, nullptr, 0, nullptr, nullptr);
    if (size == 0) return {};
    std::string utf8(static_cast<size_t>(size), '\0');
    if (::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, length, utf8.data(), size, nullptr, nullptr) == 0)
        return {};
    return utf8;
}
