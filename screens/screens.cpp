// Screen sources and the table of write positions live here.
namespace screens {}
