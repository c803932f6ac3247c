#pragma once

#include <Vemo/vemo_export.h>

#include <QAction>
#include <QUrl>

#include <memory>

namespace Vemo {

// An action that opens a documentation file installed with the application, or a web address
// when the file is missing. With neither it is hidden and disabled. The target is chosen once,
// when the action is built.
//
// The file is fileName inside the application's directory followed by pathHint (a "/" is put in
// front of a hint without one); a null pathHint means "/../share/vemora". An absolute fileName is
// used as it is.
class VEMO_EXPORT DocAction : public QAction
{
    Q_OBJECT
public:
    DocAction(const QIcon &icon, const QString &text, const QString &fileName, const QString &pathHint,
        const QUrl &url = QUrl(), QObject *parent = nullptr);
    ~DocAction() override;

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace Vemo
