// The chats page, one file of the output.
export { ChatsPage } from '../../communication/ChatsPage';
