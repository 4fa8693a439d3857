// Draws the program's icon for installing:
//   vantor-render-icon OUTPUT_DIR NAME   a hicolor theme tree,
//                                        OUTPUT_DIR/hicolor/SIZExSIZE/apps/NAME.png
//   vantor-render-icon --ico FILE        a Windows icon file with the sizes
//                                        Windows shows (resources/vantor-util.ico)

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <cstdio>
#include <vector>

#include "ui/AppIcon.h"

namespace {

// Writes the low 16 bits of v in little-endian order: 0x1234 becomes the bytes 0x34, 0x12.
void put16(QByteArray& out, int v) {
    out.append(static_cast<char>(v & 0xff));
    out.append(static_cast<char>((v >> 8) & 0xff));
}

void put32(QByteArray& out, qint64 v) {
    // The low half goes first, so 32-bit values come out little-endian too.
    put16(out, static_cast<int>(v & 0xffff));
    put16(out, static_cast<int>((v >> 16) & 0xffff));
}

// An .ico of PNG images (read by Windows since Vista): the directory, then
// each image's PNG bytes.
bool writeIco(const QString& path) {
    // Each size is drawn and encoded as PNG in memory; any failed encode returns false before
    // anything is written to path.
    const std::vector<int> sizes = {16, 20, 24, 32, 40, 48, 64, 256};
    std::vector<QByteArray> images;
    for (int size : sizes) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!vantor::appIconPixmap(size).save(&buffer, "PNG")) return false;
        images.push_back(png);
    }
    QByteArray out;
    // The six-byte header: reserved 0, type 1 for an icon, then the image count.
    put16(out, 0);
    put16(out, 1);
    put16(out, static_cast<int>(sizes.size()));
    // The first image starts after the header and one 16-byte entry per image, 6 + 16 × 8 = 134
    // bytes; each later offset adds the previous image's size.
    qint64 offset = 6 + 16 * static_cast<qint64>(sizes.size());
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        // The side byte holds 1 to 255, and 0 stands for 256 in the icon format.
        const char side = static_cast<char>(sizes[i] >= 256 ? 0 : sizes[i]);
        out.append(side);
        out.append(side);
        out.append('\0');  // no palette
        out.append('\0');
        put16(out, 1);   // planes
        put16(out, 32);  // bits a pixel
        put32(out, images[i].size());
        put32(out, offset);
        offset += images[i].size();
    }
    for (const QByteArray& png : images) out.append(png);
    QFile file(path);
    // Fails if the file cannot be opened, is written short, or cannot be flushed.
    return file.open(QIODevice::WriteOnly) && file.write(out) == out.size() && file.flush();
}

}  // namespace

int main(int argc, char** argv) {
    // Exactly two arguments are required, and a first argument starting with '-' is accepted only
    // as --ico.
    if (argc != 3 || (argv[1][0] == '-' && QByteArray(argv[1]) != "--ico")) {
        std::fprintf(stderr, "usage: vantor-render-icon OUTPUT_DIR NAME | --ico FILE\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (QByteArray(argv[1]) == "--ico") {
        if (!writeIco(QString::fromLocal8Bit(argv[2]))) {
            std::fprintf(stderr, "vantor-render-icon: cannot write %s\n", argv[2]);
            return 1;
        }
        return 0;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    const QString name = QString::fromLocal8Bit(argv[2]);
    // Each size goes to its own hicolor folder, e.g. 48 gives
    // OUTPUT_DIR/hicolor/48x48/apps/NAME.png. The first failure stops the program with exit code
    // 1.
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString dir = QStringLiteral("%1/hicolor/%2x%2/apps").arg(out).arg(size);
        if (!QDir().mkpath(dir) ||
            !vantor::appIconPixmap(size).save(QStringLiteral("%1/%2.png").arg(dir, name))) {
            std::fprintf(stderr, "vantor-render-icon: cannot write into %s\n", qPrintable(dir));
            return 1;
        }
    }
    return 0;
}
