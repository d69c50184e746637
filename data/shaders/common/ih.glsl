// The integer hash every world's features are drawn from (lowbias32). The CPU has a twin
// with the same results, so what the drive tests against is what the programs draw.
#ifndef QM_IH
#define QM_IH
uint ih (uint x)
{
    x ^= x >> 16u;
    x *= 0x7feb352du;
    x ^= x >> 15u;
    x *= 0x846ca68bu;
    x ^= x >> 16u;
    return x;
}
#endif
