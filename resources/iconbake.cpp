// Build-time tool: draws the program's SVG icons at the sizes its first
// window shows them and writes the pixels out as C++ arrays, so that the
// window needs neither the SVG reader nor any drawing of icons to appear.
//
//   velmora_iconbake OUT.cpp SIZES FILE.svg...     (SIZES: "16,20")
//
// Each icon is drawn exactly as the toolkit's SVG icon engine draws it (the
// same picture format, fill and renderer), so a baked icon and one drawn at
// run time are the same pixels.
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QSvgRenderer>

#include <cstdio>

namespace {

QImage draw(QSvgRenderer& renderer, int size)
{
    QSize actual = renderer.defaultSize();
    if (!actual.isNull()) {
        actual.scale(QSize(size, size), Qt::KeepAspectRatio);
    }
    QImage image(actual, QImage::Format_ARGB32_Premultiplied);
    image.fill(0x00000000);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s OUT.cpp SIZES FILE.svg...\n", argv[0]);
        return 2;
    }
    // No display is needed to draw into a picture.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    QList<int> sizes;
    for (const QString& size : QString::fromLocal8Bit(argv[2]).split(u',')) {
        bool ok = false;
        const int value = size.toInt(&ok);
        if (!ok || value <= 0 || value > 256) {
            std::fprintf(stderr, "bad size: %s\n", qPrintable(size));
            return 2;
        }
        sizes.append(value);
    }

    QByteArray out;
    out += "// Made by velmora_iconbake from resources/icons: do not edit.\n"
           "#include \"resources/bakedicons.h\"\n\n"
           "namespace {\n";
    QByteArray table = "\nconst BakedIcon kBakedIcons[] = {\n";
    int count = 0;
    for (int i = 3; i < argc; ++i) {
        const QString file = QString::fromLocal8Bit(argv[i]);
        QSvgRenderer renderer(file);
        if (!renderer.isValid()) {
            std::fprintf(stderr, "not a picture: %s\n", argv[i]);
            return 1;
        }
        const QByteArray name = QFileInfo(file).completeBaseName().toUtf8();
        for (const int size : sizes) {
            const QImage image = draw(renderer, size);
            const QByteArray array = "k" + QByteArray::number(count++);
            out += "const quint32 " + array + "[] = {";
            for (int y = 0; y < image.height(); ++y) {
                const auto* row = reinterpret_cast<const quint32*>(image.constScanLine(y));
                out += "\n   ";
                for (int x = 0; x < image.width(); ++x) {
                    out += " 0x" + QByteArray::number(row[x], 16).rightJustified(8, '0') + "u,";
                }
            }
            out += "\n};\n";
            table += "    {\"" + name + "\", " + QByteArray::number(size) + ", " +
                     QByteArray::number(image.width()) + ", " + QByteArray::number(image.height()) + ", " + array +
                     "},\n";
        }
    }
    table += "};\n\n} // namespace\n\nstd::span<const BakedIcon> bakedIcons()\n{\n    return kBakedIcons;\n}\n";
    out += table;

    QSaveFile target(QString::fromLocal8Bit(argv[1]));
    if (!target.open(QIODevice::WriteOnly) || target.write(out) != out.size() || !target.commit()) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
