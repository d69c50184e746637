// Integer hashes: the same index gives the same value on every driver, so particles and flakes
// are where the CPU's determinism expects them.
uint hashU (uint x)
{
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
}

// 0 <= value < 1 from an index and a salt (24 bits, exact in a float).
float hashF (uint n, uint salt)
{
    return float (hashU (n * 0x9E3779B9u ^ hashU (salt + 0x632BE5ABu)) >> 8) / 16777216.0;
}

float hashCell (ivec2 cell, uint salt)
{
    return hashF (uint (cell.x) * 0x85EBCA6Bu ^ uint (cell.y) * 0xC2B2AE35u, salt);
}
