#pragma once

class QWidget;

namespace Vemo {
class CryptoConfigModule;
}

namespace Gallery {

// The configuration pages over the engine's configuration (gpgconf of the demo home). gpg's
// "group" option is a list of strings, which the pages have no editor for; the warning that says
// so is expected here and is kept out of the program's error output.
Vemo::CryptoConfigModule *newConfigModule(QWidget *parent);

} // namespace Gallery
