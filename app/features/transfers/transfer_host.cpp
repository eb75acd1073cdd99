/*
 * Holds the one registered host pointer, null until SetTransferHost runs; it is not owned here.
 */
#include "app/features/transfers/transfer_host.h"

namespace tabrelle::transfers {

namespace {
ITransferHost* g_host = nullptr;
}

ITransferHost* TransferHost() { return g_host; }
void SetTransferHost(ITransferHost* host) { g_host = host; }

}  // namespace tabrelle::transfers
