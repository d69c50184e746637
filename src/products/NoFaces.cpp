// The products of a build without faces (QM_PRODUCT_FACES=OFF): no editor, no face record.

#include "products/ProductFaces.h"

namespace productfaces
{
ProductFaceParts varnel() { return {}; }
ProductFaceParts vintry() { return {}; }
ProductFaceParts corvane() { return {}; }
ProductFaceParts ostrel() { return {}; }
ProductFaceParts kelbry() { return {}; }
ProductFaceParts tamsel() { return {}; }
} // namespace productfaces
