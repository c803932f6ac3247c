/*
 * Lists the key cache and waits for it, reads a model as a painting view would, and builds the
 * plain reference table. displayTexts of the key model passed to plainCopy gives the reference,
 * and paint reads it and the key model alike.
 */
#include "plain.h"

#include <Vemo/keycache/keycache.h>

#include <QEventLoop>
#include <QTimer>

int Bench::paint(const QAbstractItemModel &model, int rows)
{
    int answered = 0;
    // Asking for more rows than the model has reads them all; 40 of 10 reads 10.
    rows = std::min(rows, model.rowCount());
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < model.columnCount(); ++column) {
            const QModelIndex index = model.index(row, column);
            for (int role : paintRoles) {
                // Only answers holding a value count: 40 rows × 17 columns × 7 roles asks 4760
                // times.
                answered += index.data(role).isValid();
            }
        }
    }
    return answered;
}

bool Bench::listKeyCache(Vemo::KeyCache &cache, int timeoutMs)
{
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    bool done = false;
    // Only keyListingDone sets done; the timer's quit leaves it false.
    QObject::connect(&cache, &Vemo::KeyCache::keyListingDone, &loop, [&] {
        done = true;
        loop.quit();
    });
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(timeoutMs);
    cache.reload();
    loop.exec();
    return done;
}

std::unique_ptr<QStandardItemModel> Bench::plainCopy(const std::vector<std::vector<QString>> &texts)
{
    // The first row's length sets the column count; no texts gives an empty table.
    auto plain = std::make_unique<QStandardItemModel>(0, texts.empty() ? 0 : int(texts.front().size()));
    for (const auto &rowTexts : texts) {
        QList<QStandardItem *> items;
        items.reserve(rowTexts.size());
        for (const QString &text : rowTexts) {
            items.push_back(new QStandardItem(text));
        }
        plain->appendRow(items);
    }
    return plain;
}

std::vector<std::vector<QString>> Bench::displayTexts(const QAbstractItemModel &model)
{
    std::vector<std::vector<QString>> texts(model.rowCount());
    for (int row = 0; row < model.rowCount(); ++row) {
        for (int column = 0; column < model.columnCount(); ++column) {
            texts[row].push_back(model.index(row, column).data().toString());
        }
    }
    return texts;
}
