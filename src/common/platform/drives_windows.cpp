#include "common/platform/drives.h"

#include <windows.h>

namespace oplever::platform {

QList<Drive> readyDrives() {
    QList<Drive> drives;
    const DWORD letters = ::GetLogicalDrives();
    // A drive without its medium would ask the user to insert one.
    const UINT previousMode = ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    for (int i = 0; i < 26; ++i) {
        if ((letters & (1u << i)) == 0) {
            continue;
        }
        const wchar_t root[] = {wchar_t(L'A' + i), L':', L'\\', L'\0'};
        Drive drive;
        switch (::GetDriveTypeW(root)) {
        case DRIVE_FIXED:
            drive.kind = Drive::Kind::Fixed;
            break;
        case DRIVE_REMOVABLE:
            drive.kind = Drive::Kind::Removable;
            break;
        case DRIVE_REMOTE:
            drive.kind = Drive::Kind::Network;
            break;
        case DRIVE_CDROM:
            drive.kind = Drive::Kind::Optical;
            break;
        case DRIVE_RAMDISK:
            drive.kind = Drive::Kind::Memory;
            break;
        default:
            continue; // no root folder, or a kind no file manager shows
        }
        wchar_t label[MAX_PATH + 1] = {};
        const bool named = ::GetVolumeInformationW(root, label, MAX_PATH + 1, nullptr, nullptr,
                                                   nullptr, nullptr, 0) != 0;
        // Some shares tell no name but still answer; a drive that does neither is not ready.
        if (!named && ::GetDiskFreeSpaceExW(root, nullptr, nullptr, nullptr) == 0) {
            continue;
        }
        drive.root = QString(QChar(u'A' + i)) + QStringLiteral(":/");
        drive.label = QString::fromWCharArray(label);
        drives.push_back(drive);
    }
    ::SetErrorMode(previousMode);
    return drives;
}

} // namespace oplever::platform
