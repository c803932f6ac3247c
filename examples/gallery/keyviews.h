#pragma once

class QTreeView;
class QWidget;

namespace Vemo {
class KeyListSortFilterProxyModel;
}

namespace Gallery {

// A list of the key cache's keys (the flat model, which fills itself once the cache has listed,
// under a sort and filter proxy) showing the main columns and the fingerprint, sortable by the
// user. The proxy is handed out for searching and filtering. The hierarchical model shows
// certificates under their issuers.
enum class KeyTree { Flat, Issuers };
QTreeView *newKeyView(QWidget *parent, Vemo::KeyListSortFilterProxyModel **proxy, KeyTree tree = KeyTree::Flat);

} // namespace Gallery
