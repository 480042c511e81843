#pragma once
// Which resource a paperweight shows.
namespace tallix {

enum class PaperweightID { memory, storage };

} // namespace tallix
