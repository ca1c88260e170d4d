/*
 * Reads a folder's entries on Windows through FindFirstFileExW and FindNextFileW. The first entry
 * arrives with the open call itself, so State keeps it pending until the first next; each later
 * call fetches one more. The folder path is kept so that resolve can build a full path and ask
 * statusOfPath, following links.
 */
#include "common/platform/files.h"
#include "common/platform/folder_reader.h"
#include "common/platform/windows_calls.h"

#include <QString>

#include <cerrno>
#include <windows.h>

namespace oplever::platform {

struct FolderReader::State {
    HANDLE find = INVALID_HANDLE_VALUE;
    WIN32_FIND_DATAW data{};
    bool pending = false; // `data` holds an entry not given yet
    QByteArray folder;
};

FolderReader::FolderReader() : state_(std::make_unique<State>()) {}

FolderReader::~FolderReader() {
    if (state_->find != INVALID_HANDLE_VALUE) {
        ::FindClose(state_->find);
    }
}

int FolderReader::open(const QByteArray& folder) {
    state_->folder = folder;
    std::wstring pattern = windows::widePath(folder);
    // Appends a separator only when missing, then the wildcard, e.g. "C:/data" becomes
    // "C:\data\*"; an empty folder gives just "*".
    if (!pattern.empty() && pattern.back() != L'\\') {
        pattern += L'\\';
    }
    pattern += L'*';
    state_->find = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &state_->data,
                                      FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (state_->find == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        // A drive's root holds no "." or "..": found empty, it says so this way.
        error_ = error == ERROR_FILE_NOT_FOUND ? 0 : windows::errnoFromSystem(error);
        return error_;
    }
    state_->pending = true;
    error_ = 0;
    return 0;
}

bool FolderReader::next(FolderEntry& entry) {
    // A root found empty leaves no search handle and no error, so reading ends at once with no
    // entries.
    if (state_->find == INVALID_HANDLE_VALUE || error_ != 0) {
        return false;
    }
    for (;;) {
        // The entry fetched by FindFirstFileExW is handed out first, before any FindNextFileW
        // call.
        if (!state_->pending) {
            if (::FindNextFileW(state_->find, &state_->data) == 0) {
                const DWORD error = ::GetLastError();
                // ERROR_NO_MORE_FILES is the normal end and leaves error() at 0.
                error_ = error == ERROR_NO_MORE_FILES ? 0 : windows::errnoFromSystem(error);
                return false;
            }
        }
        state_->pending = false;
        const QString name = QString::fromWCharArray(state_->data.cFileName);
        if (name == QLatin1String(".") || name == QLatin1String("..")) {
            continue;
        }
        entry.name = name.toUtf8();
        const DWORD attributes = state_->data.dwFileAttributes;
        // The type comes from the attributes alone: a reparse point is Link even when it is a
        // folder, and anything that is neither counts as File.
        entry.type = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? EntryType::Link
                     : (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0   ? EntryType::Folder
                                                                      : EntryType::File;
        return true;
    }
}

EntryType FolderReader::resolve(const FolderEntry& entry) const {
    // Joins with '/' unless the folder already ends in a separator; widePath later turns it into a
    // backslash.
    QByteArray path = state_->folder;
    if (!path.endsWith('/') && !path.endsWith('\\')) {
        path += '/';
    }
    FileStatus status;
    if (statusOfPath(path + entry.name, true, status) != 0) {
        return EntryType::Other;
    }
    return status.regular ? EntryType::File : status.folder ? EntryType::Folder : EntryType::Other;
}

bool readNextEntry(FolderReader& reader, FolderEntry& entry) {
    return reader.next(entry);
}

} // namespace oplever::platform
