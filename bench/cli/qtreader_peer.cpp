// The peer of vlm render: Qt's own reader, a smooth scale into the size
// asked for, and a PNG. Usage: qtreader_peer WxH IN OUT.png
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QString>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: qtreader_peer WxH IN OUT.png\n");
        return 2;
    }
    const QStringList size = QString::fromLocal8Bit(argv[1]).split(u'x');
    if (size.size() != 2) {
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QImageReader reader(QString::fromLocal8Bit(argv[2]));
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull()) {
        return 1;
    }
    const QImage scaled = image.scaled(size[0].toInt(), size[1].toInt(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return scaled.save(QString::fromLocal8Bit(argv[3]), "PNG") ? 0 : 1;
}
