#pragma once

namespace ostrel
{
/** The scene behind an Ostrel-family windscreen. For now a scene records only what its skin
    tells it: how many channel pairs (gears) the lineup has. */
class Drive
{
public:
    explicit Drive (int channelPairs) noexcept : pairs (channelPairs) {}
    virtual ~Drive() = default;

    Drive (const Drive&) = delete;
    Drive& operator= (const Drive&) = delete;

    /** The number of channel pairs of the lineup the scene was made for. */
    int channelPairs() const noexcept { return pairs; }

private:
    int pairs;
};

/** The Plains world of the Ostrel amp. */
class PlainsDrive final : public Drive
{
public:
    /** Takes the lineup's channel-pair count. */
    explicit PlainsDrive (int channelPairs) noexcept : Drive (channelPairs) {}
};
} // namespace ostrel

namespace tamsel
{
/** The Titan world of the Tamsel amp. */
class TitanDrive final : public ostrel::Drive
{
public:
    /** Takes the lineup's channel-pair count. */
    explicit TitanDrive (int channelPairs) noexcept : ostrel::Drive (channelPairs) {}
};
} // namespace tamsel

namespace kelbry
{
/** The Ice world of the Kelbry amp. */
class IceDrive final : public ostrel::Drive
{
public:
    /** Takes the lineup's channel-pair count. */
    explicit IceDrive (int channelPairs) noexcept : ostrel::Drive (channelPairs) {}
};
} // namespace kelbry
