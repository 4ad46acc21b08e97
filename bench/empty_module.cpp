// A library with nothing in it: the floor a load of the plug-in is set
// against (the same needed libraries, no code run at load).
