#include "platform/sim/kmlimage.h"

namespace kel {

namespace {

const QByteArray marker = QByteArrayLiteral("KELMORAT-SIM-LOGIC");

void put32(QByteArray &B, qsizetype At, uint32_t V)
{
    for (int i = 0; i < 4; ++i)
        B[At + i] = static_cast<char>(V >> (8 * i));
}

} // namespace

uint32_t SimLogicImageLength(uint8_t Id)
{
    switch (Id) {
    case 1:
    case 2:
        return 107980;
    case 3:
    case 4:
        return 180252;
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
        return 72668;
    case 10:
        return 340604;
    default:
        return 0;
    }
}

QByteArray BuildSimLogicImage(uint8_t Id, uint32_t Length)
{
    QByteArray image = marker;
    image.append(static_cast<char>(Id));
    uint32_t x = 0x12345678u ^ Id;
    while (static_cast<uint32_t>(image.size()) < Length) {
        x = x * 1103515245u + 12345u;
        image.append(static_cast<char>(x >> 16));
    }
    return image;
}

uint8_t SimLogicImageId(const QByteArray &Image)
{
    if (Image.size() <= marker.size() || !Image.startsWith(marker))
        return 0;
    return static_cast<uint8_t>(Image[marker.size()]);
}

QByteArray BuildSimLogicFile(const std::vector<TSimLogicImage> &Images, uint32_t Version)
{
    const qsizetype records = 130 + 2 * static_cast<qsizetype>(Images.size());
    QByteArray file(records * 4, '\0');
    put32(file, 128 * 4, Version);
    put32(file, 129 * 4, static_cast<uint32_t>(Images.size()));
    for (size_t i = 0; i < Images.size(); ++i) {
        const QByteArray image = BuildSimLogicImage(Images[i].Id, Images[i].Length);
        put32(file, static_cast<qsizetype>(128 + 2 * (i + 1)) * 4,
              static_cast<uint32_t>(file.size()));
        put32(file, static_cast<qsizetype>(129 + 2 * (i + 1)) * 4,
              static_cast<uint32_t>(image.size()));
        file.append(image);
    }
    return file;
}

QByteArray BuildSimLogicFile()
{
    std::vector<TSimLogicImage> images;
    for (uint8_t id = 1; id <= 10; ++id)
        images.push_back({id, SimLogicImageLength(id)});
    return BuildSimLogicFile(images);
}

} // namespace kel
