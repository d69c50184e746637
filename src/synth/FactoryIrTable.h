#pragma once

#include <array>

/** One factory cabinet impulse response. */
struct FactoryIr
{
    /** Position in the table and cab_ir choice index. */
    int index;
    /** Folder of the file under "IRs" in the factory data folder. */
    const char* group;
    /** The cab_ir choice text. */
    const char* displayName;
    /** File name inside the group folder. */
    const char* file;
    /** Serves bass products. */
    bool bass;
};

/** The 31 factory impulse responses, one per cab_ir choice. */
const std::array<FactoryIr, 31>& factoryIrTable();

/** A factory impulse response's former group, display name and file, by table row. */
struct FormerFactoryIr
{
    const char* group;
    const char* displayName;
    const char* file;
};

/** The names the 31 factory impulse responses had before, row for row, for opening states
    and presets that name them. */
const std::array<FormerFactoryIr, 31>& formerFactoryIrNames();
