#pragma once
// The context menu of a volume's section (kind sect), where the volume
// commands are offered: the complex display mode, saving the volume as an
// MRC file, extracting it (or the selected region of every section) as an
// image stack, the depth average, the volume's peaks (shown over the
// sections, in a table, deleted), the 3-D views and the volume's
// information. The 3-D views are shown disabled while the program has none.

#include <QString>

class QMenu;
class QWidget;
class TImage3D;
class TSectionImage;

// A new menu for the section (the caller runs and deletes it); null for a
// section without its volume.
QMenu* BuildSectionContextMenu(TSectionImage* section, QWidget* parent);

// The path the save dialog starts at: the image folder, "/" and the name of
// the volume without its last suffix ("untitled" for none), with ".mrc".
QString VolumeSavePath(const TImage3D* volume);
