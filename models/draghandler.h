#pragma once

#include <Vemo/vemo_export.h>

#include <QList>
#include <QModelIndex>
#include <QStringList>

class QMimeData;

namespace Vemo {

// Supplies the drag data of a key list model's rows; implemented by applications.
class VEMO_EXPORT DragHandler
{
public:
    virtual ~DragHandler();

    virtual QMimeData *mimeData(const QList<QModelIndex> &indexes) = 0;
    virtual Qt::ItemFlags flags(const QModelIndex &index) = 0;
    virtual QStringList mimeTypes() = 0;
};

} // namespace Vemo
