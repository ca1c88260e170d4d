#pragma once

#include <QComboBox>
#include <QList>
#include <QString>

namespace oplever::window {

// One entry of the drive list: a mounted volume.
struct Volume {
    QString mountPath; // where it is mounted, e.g. "/" or "/media/scans"
    QString label;     // the volume's name, empty where it has none
};

// The mounted volumes that are ready, by mount path.
QList<Volume> mountedVolumes();

// The folder Dir1 opens for a volume: the process's current folder where it
// lies on that volume, otherwise the volume's root.
QString currentFolderOnVolume(const QString& mountPath);

// Drive1: the machine's volumes, each shown beginning with its mount path.
// It starts on the volume of the process's current folder.
class DriveListBox : public QComboBox {
    Q_OBJECT

  public:
    explicit DriveListBox(QWidget* parent = nullptr);

    // The chosen volume's mount path (the drive).
    QString drive() const;
    // Picks the volume mounted at `mountPath`; changed() follows where it differs.
    void setDrive(const QString& mountPath);

    // Lists `volumes`, keeping the chosen drive (listed too where it is not
    // among them any more). Raises no change.
    void setVolumes(const QList<Volume>& volumes);

    void showPopup() override;

  signals:
    // The chosen drive changed (Drive1's Change event).
    void changed();
};

} // namespace oplever::window
