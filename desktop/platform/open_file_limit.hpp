#pragma once

namespace qn {

// Raises this process's soft limit of open descriptors to its hard limit. The usual soft limit (1,024)
// would let about a thousand idle connections to the gateway stop it from accepting anyone; nothing in
// the program waits with select(), which is what the low soft limit protects. A failure leaves the limit
// as it was.
void raise_open_file_limit();

}  // namespace qn
