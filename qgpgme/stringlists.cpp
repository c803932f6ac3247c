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

std::vector<std::string> QGpgME::toStdStrings(const QStringList &list, const std::vector<std::string> &original)
{
    QStringList read;
    read.reserve(qsizetype(original.size()));
    for (const std::string &s : original) {
        read.append(QString::fromStdString(s));
    }
    std::vector<bool> used(original.size(), false);
    const auto take = [&](qsizetype j) {
        used[std::size_t(j)] = true;
        return original[std::size_t(j)];
    };
    std::vector<std::string> result;
    result.reserve(std::size_t(list.size()));
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QString &s = list.at(i);
        if (i < read.size() && !used[std::size_t(i)] && read.at(i) == s) {
            result.push_back(take(i));
            continue;
        }
        qsizetype match = -1;
        for (qsizetype j = 0; j < read.size() && match < 0; ++j) {
            if (!used[std::size_t(j)] && read.at(j) == s) {
                match = j;
            }
        }
        result.push_back(match >= 0 ? take(match) : s.toStdString());
    }
    return result;
}
