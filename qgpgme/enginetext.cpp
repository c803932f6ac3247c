/*
 * Decodes engine bytes as UTF-8, falling back to Latin-1 when they are invalid.
 */
#include <Vemo/qgpgme/enginetext_p.h>

QString QGpgME::fromEngineText(QByteArrayView text)
{
    if (text.isNull()) {
        return {};
    }
    return text.isValidUtf8() ? QString::fromUtf8(text) : QString::fromLatin1(text);
}
