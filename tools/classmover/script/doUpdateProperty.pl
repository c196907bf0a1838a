# Property procedures of the base are never forwarded.
return;
