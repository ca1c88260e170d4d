#pragma once

#include <QByteArray>

#include <memory>

// Reading the names a folder holds.
namespace oplever::platform {

enum class EntryType { File, Folder, Link, Other, Unknown };

struct FolderEntry {
    QByteArray name; // native (see nativePath)
    EntryType type = EntryType::Unknown;
};

// The entries of one folder, "." and ".." left out.
class FolderReader {
  public:
    FolderReader();
    ~FolderReader();
    FolderReader(const FolderReader&) = delete;
    FolderReader& operator=(const FolderReader&) = delete;

    // 0, or the errno of opening the folder.
    int open(const QByteArray& folder);
    // The next entry: false at the end, and false with error() set where
    // reading fails part-way.
    bool next(FolderEntry& entry);
    int error() const { return error_; }
    // Ends the reading as a failure part-way would.
    void stopWithError(int error) { error_ = error; }
    // What a Link or Unknown entry stands for, following links: File or
    // Folder, else Other.
    EntryType resolve(const FolderEntry& entry) const;

  private:
    struct State;
    std::unique_ptr<State> state_;
    int error_ = 0;
};

// Reads the next entry of a folder as FolderReader::next does; a test gives
// its own to make reading fail part-way.
using EntryReader = bool (*)(FolderReader& reader, FolderEntry& entry);
bool readNextEntry(FolderReader& reader, FolderEntry& entry);

} // namespace oplever::platform
