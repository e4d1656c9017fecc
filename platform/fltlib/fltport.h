/* How this filter-manager library reaches a filter's communication port under Wine: the port
 * "\Name" is the device "\\.\Name" that the filter driver creates, and every message is one
 * buffered device control with the code below (input: the message; output: the reply). */
#ifndef TARVIK_FLTPORT_H
#define TARVIK_FLTPORT_H

#define IOCTL_FLT_PORT_MESSAGE ((0x22u << 16) | (0x900u << 2))

#endif
