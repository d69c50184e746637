#pragma once

#include "processor/Product.h"

/** Accessors of the six products; each returns the same record for the life of the process. */
namespace products
{
const Product& varnel();
const Product& vintry();
const Product& ostrel();
const Product& kelbry();
const Product& tamsel();
const Product& corvane();
} // namespace products

/** Whether an amp's main art file is installed: the art lookup's path names an existing file
    that is not a folder. */
bool artIsInstalled (const char* artFolderName, const char* artFileName, const char* artDirVariable);
