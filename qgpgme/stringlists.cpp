#include <Vemo/qgpgme/stringlists_p.h>

std::vector<std::string> QGpgME::toStdStrings(const QStringList &list)
{
    std::vector<std::string> result;
    result.reserve(list.size());
    for (const QString &s : list) {
        result.push_back(s.toStdString());
    }
    return result;
}
