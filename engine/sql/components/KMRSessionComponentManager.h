// TKMRSessionComponentManager: the handle of an active session component. It holds nothing: a
// session is active exactly while it owns one. The default session's handle is the process-wide
// one (GetSessionComponentManager).
#pragma once

class TKMRSessionComponentManager {};
