#pragma once

#include <QString>

#include <optional>

// What a text must not hold to stand as one name in a folder: the delivery
// list's name and a batch's export folder are made from the batch text.
namespace oplever {

// Why `text` cannot stand in a file or folder name: it holds a path separator,
// a character Windows refuses in a name (the lists go to Windows shares), a
// control character or a broken character; none where it can. The reason is
// for a person, in words that fit after "cannot name …: ".
std::optional<QString> unfitForFileName(const QString& text);

// Why this system cannot keep a folder named `name` under that very name:
// Windows drops a closing space or dot, and keeps CON, PRN, AUX, NUL, COM1-9
// and LPT1-9 (with any ending) for devices. None elsewhere.
std::optional<QString> unfitForFolderNameHere(const QString& name);

} // namespace oplever
