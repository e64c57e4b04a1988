#pragma once

// Logic files for the simulated third-generation analysers. The file layout is the one the
// driver reads (32-bit little-endian records: 128 unused, then the version 0x00010000, the
// image count, and an offset and a length per image from image 1 on); the images are our
// own: a marker the simulator recognises, the image id, and filler up to the length.

#include <QByteArray>
#include <cstdint>
#include <vector>

namespace kel {

struct TSimLogicImage
{
    uint8_t Id = 0;
    uint32_t Length = 0;
};

// The length the drivers expect of each image id 1 to 10 (0 for any other id).
uint32_t SimLogicImageLength(uint8_t Id);
// One image: the marker, the id, filler; at least the marker's length.
QByteArray BuildSimLogicImage(uint8_t Id, uint32_t Length);
// The id an image carries, or 0 when it is not one of ours.
uint8_t SimLogicImageId(const QByteArray &Image);
// A logic file holding the images in order (entry i is the i-th image, from 1).
QByteArray BuildSimLogicFile(const std::vector<TSimLogicImage> &Images,
                             uint32_t Version = 0x00010000);
// The file with images 1 to 10 at their expected lengths.
QByteArray BuildSimLogicFile();

} // namespace kel
