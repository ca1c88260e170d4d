/*
 * Reads a folder's entries on POSIX with opendir and readdir, keeping the DIR stream in State
 * until the reader is destroyed. open must come first. next then yields names with the type
 * readdir reports, and resolve looks an entry up again with fstatat, relative to that same
 * stream's descriptor and following links.
 */
#include "common/platform/folder_reader.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace oplever::platform {

struct FolderReader::State {
    DIR* dir = nullptr;
};

FolderReader::FolderReader() : state_(std::make_unique<State>()) {}

FolderReader::~FolderReader() {
    if (state_->dir != nullptr) {
        ::closedir(state_->dir);
    }
}

int FolderReader::open(const QByteArray& folder) {
    state_->dir = ::opendir(folder.constData());
    // On failure the stream stays null, so next returns false at once and error() holds the errno.
    error_ = state_->dir == nullptr ? errno : 0;
    return error_;
}

bool FolderReader::next(FolderEntry& entry) {
    // Once any error is set, including one from stopWithError, no more entries are read.
    if (state_->dir == nullptr || error_ != 0) {
        return false;
    }
    for (;;) {
        // Reset for every entry: only readdir's own failure may count.
        errno = 0;
        const dirent* found = ::readdir(state_->dir);
        // readdir returns null both at the end and on failure; only a failure sets errno, so
        // error_ stays 0 at a normal end.
        if (found == nullptr) {
            error_ = errno;
            return false;
        }
        if (std::strcmp(found->d_name, ".") == 0 || std::strcmp(found->d_name, "..") == 0) {
            continue;
        }
        entry.name = QByteArray(found->d_name);
        switch (found->d_type) {
        case DT_REG:
            entry.type = EntryType::File;
            break;
        case DT_DIR:
            entry.type = EntryType::Folder;
            break;
        case DT_LNK:
            entry.type = EntryType::Link;
            break;
        case DT_UNKNOWN:
            entry.type = EntryType::Unknown;
            break;
        default:
            entry.type = EntryType::Other;
        }
        return true;
    }
}

// A failed stat, such as one on a link whose target is gone, gives Other.
EntryType FolderReader::resolve(const FolderEntry& entry) const {
    struct stat info {};
    if (state_->dir == nullptr ||
        ::fstatat(::dirfd(state_->dir), entry.name.constData(), &info, 0) != 0) {
        return EntryType::Other;
    }
    return S_ISREG(info.st_mode)   ? EntryType::File
           : S_ISDIR(info.st_mode) ? EntryType::Folder
                                   : EntryType::Other;
}

bool readNextEntry(FolderReader& reader, FolderEntry& entry) {
    return reader.next(entry);
}

} // namespace oplever::platform
