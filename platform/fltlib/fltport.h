/* How this filter-manager library reaches a filter's communication port under Wine: the port
 * "\Name" is the device "\\.\Name" that the filter driver creates. Right after opening it the
 * library sends the connect control with the caller's connection context as input: the driver
 * refuses the connection by failing it (an opening itself cannot be refused under Wine). Every
 * message is then one buffered device control (input: the message; output: the reply). */
#ifndef TARVIK_FLTPORT_H
#define TARVIK_FLTPORT_H

#define IOCTL_FLT_PORT_MESSAGE ((0x22u << 16) | (0x900u << 2))
#define IOCTL_FLT_PORT_CONNECT ((0x22u << 16) | (0x901u << 2))

#endif
