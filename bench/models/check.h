#pragma once

namespace Bench {

// Lists the key cache of $GNUPGHOME and checks the flat model, its proxy and the user-ID proxy
// against plain references: every row's texts, dates, fonts, colours and icons against the
// formatting functions and the filter manager asked directly, the sort orders against a plain
// proxy sorting the same values, the rows a search finds against a plain proxy searching the
// same texts, and the user-ID rows after changes against a proxy filled anew. All under
// QAbstractItemModelTester. Prints what differs; 0 when nothing does.
int quickCheck();

} // namespace Bench
