#pragma once
// Lies beside the layer check's tree: its fixture reaches it only through a symbolic link.
